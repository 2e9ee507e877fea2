class P extends Promise {} try { new P(function () {}) } catch (e) { print(e.name + " " + e.message) }
