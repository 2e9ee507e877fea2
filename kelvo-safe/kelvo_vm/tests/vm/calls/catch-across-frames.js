// expect: Return: 2
// An error thrown two frames down is caught by the caller's handler.
function thrower() { throw 1; }
function mid() { thrower(); return 0; }
try { mid(); } catch (e) { return e + 1; }
