// expect: Throw: 7
// A computed key whose conversion throws ends the literal.
var o = {a: 1, [{toString() { throw 7; }}]: 2};
return "completed";
