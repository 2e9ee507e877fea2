try { Promise.prototype.then.call({}) } catch (e) { print(e.message) }
