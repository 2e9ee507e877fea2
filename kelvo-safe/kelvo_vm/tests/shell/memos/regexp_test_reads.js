// `re.test(s)` at one site, again and again, on literals without own
// properties, while RegExp.prototype.test is replaced by a plain write, by a
// getter (one that throws too), deleted (Object.prototype's then answers, or
// nothing), restored; and RegExps given an own "test", another prototype, a
// lastIndex, and a subclass instance, through the same site.
var out = (typeof print === "function") ? print : function (s) { console.log(s); };
var original = RegExp.prototype.test;
var res = [/^\d+$/, /a|b/g, /x/y, new RegExp("^k"), /é/u];
var subjects = ["123", "ab", "x", "kx", "é", "zz"];
function round(label) {
  var r = [];
  for (var n = 0; n < 3; n++) {
    r = [];
    for (var i = 0; i < res.length; i++) {
      for (var j = 0; j < subjects.length; j++) {
        try {
          var v = res[i].test(subjects[j]);
          r.push(typeof v === "boolean" ? (v ? "T" : "F") : String(v));
        } catch (e) {
          r.push(e.constructor.name);
        }
      }
    }
  }
  out(label + " " + r.join(""));
}
round("start");
RegExp.prototype.test = function (s) { return "w" + s.length; };
round("written");
RegExp.prototype.test = original;
round("restored");
Object.defineProperty(RegExp.prototype, "test", { get: function () { return function () { return "g"; }; }, configurable: true });
round("getter");
Object.defineProperty(RegExp.prototype, "test", { get: function () { throw new RangeError("no"); }, configurable: true });
round("throwing getter");
delete RegExp.prototype.test;
round("deleted");
Object.prototype.test = function () { return "object"; };
round("on Object.prototype");
delete Object.prototype.test;
Object.defineProperty(RegExp.prototype, "test", { value: original, writable: true, configurable: true });
round("defined again");
res[1].test = function () { return "own"; };
round("own test");
Object.setPrototypeOf(res[2], { test: function () { return "proto"; } });
round("other prototype");
res[0].lastIndex = 5;
class Sub extends RegExp { test(s) { return "sub" + super.test(s); } }
res[3] = new Sub("^k");
round("subclass");
res[1] = /b/;
res[2] = /x/;
round("fresh literals");
