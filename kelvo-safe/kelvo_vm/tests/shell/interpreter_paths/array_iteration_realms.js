// Arrays of another realm iterate by that realm's %Array.prototype%[Symbol.iterator];
// replacing one realm's leaves the other's arrays as they were.
var other = $262.createRealm().global;
var a = new other.Array(1, 2, 3);
print([...a].join(','));
other.Array.prototype[Symbol.iterator] = function* () { yield 'other'; };
print([...a].join(','), [...[1, 2]].join(','));
var b = other.eval('[4, 5]');
print([...b].join(','));
Array.prototype[Symbol.iterator] = function* () { yield 'home'; };
print([...[1]].join(','), [...b].join(','));
