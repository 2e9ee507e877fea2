// A resolution whose "then" only a getter answers finishes in a later job;
// that job runs in the realm it was deferred from.
var reads = 0;
Object.defineProperty(Array.prototype, "then", { get: function () { reads++; return undefined }, configurable: true });
Promise.resolve(1).then(function () { return [7] }).then(function (v) { print("fulfilled with an array of " + v.length + ", then read " + reads) });
