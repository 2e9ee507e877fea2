// The async generator requests as a client sees them: queued nexts settle in
// order, a wrong receiver rejects, return and throw before the start never
// run the body.
var ag = (async function* () { yield 1; yield 2 })();
var out = [];
ag.next().then(function (r) { out.push(r.value) });
ag.next().then(function (r) { out.push(r.value) });
ag.next().then(function (r) { out.push(r.done); print(out.join()) });
Object.getPrototypeOf(async function* () {}).prototype.next.call({}).catch(function (e) { print(e.message) });
var ag2 = (async function* () { print("body") })();
ag2.return(Promise.resolve(4)).then(function (r) { print(r.value + " " + r.done) });
var ag3 = (async function* () {})();
ag3.throw(7).catch(function (e) { print("c" + e); return ag3.next() }).then(function (r) { print(r.done) });
