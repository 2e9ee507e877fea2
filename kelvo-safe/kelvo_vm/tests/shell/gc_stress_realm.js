// A realm made after collections have renumbered the heap's records: its
// intrinsic blocks and root shapes are found at the handles they got.
var keep = [];
for (var i = 0; i < 50; i++) keep.push({ n: i, list: [i, String(i)] });
var other = $262.createRealm().global;
var o = new other.Object();
o.x = 1;
print(Object.getPrototypeOf(o) === other.Object.prototype);
print(Object.keys(o).join() + " " + new other.Array(1, 2, 3).length);
print(new other.Map([[1, 2]]).get(1) + " " + other.JSON.stringify({ k: [1, "s"] }) + " " + keep[49].list[1]);
var third = $262.createRealm().global;
print(third.eval("typeof Array.prototype.map") + " " + (third.Number("7") + 1));
print(other.eval("Object.getPrototypeOf([]) === Array.prototype"));
