// A chain of 200000 then links from one resolved promise, each adding 1;
// the host's job queue settles it link by link.
var p = Promise.resolve(0);
for (var i = 0; i < 200000; i++) p = p.then(function (v) { return v + 1 });
p.then(function (v) { print("checksum " + v) });
