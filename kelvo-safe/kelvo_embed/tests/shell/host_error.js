try { __host() } catch (e) { print(e.name + ': ' + e.message) }
