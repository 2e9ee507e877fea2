// %GeneratorPrototype%.next: resumes with its argument, refuses a
// non-generator and a running generator, and answers done results after
// completion, also after the body threw.
function* counter() { var x = yield 1; var y = yield x + 1; return y * 2; }
var c = counter();
var a = c.next("ignored"), b = c.next(10), d = c.next(4), f = c.next();
print(a.value + " " + b.value + " " + d.value + " " + d.done + " " + f.value + " " + f.done);
var next = Object.getPrototypeOf(counter.prototype).next;
try { next.call({}) } catch (err) { print(err.name + ": " + err.message) }
try { next.call((async function* () {})()) } catch (err) { print(err.name + ": " + err.message) }
var self;
function* reentrant() { try { self.next() } catch (err) { yield err.message } }
self = reentrant();
print(self.next().value);
function* fails() { yield 1; throw new RangeError("body") }
var t = fails();
t.next();
try { t.next() } catch (err) { print("thrown " + err.message) }
var after = t.next();
print("after throw " + after.value + " " + after.done);
