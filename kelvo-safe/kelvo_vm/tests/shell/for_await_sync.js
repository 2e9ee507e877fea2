// for-await-of over synchronous iterables: every request answers a promise,
// the values are awaited, and errors reject instead of throwing.
function later(v) { return (async function () { return v; })(); }
function failing(v) { return (async function () { throw v; })(); }
function iterable(methods) { return { [Symbol.iterator]() { return methods; } }; }
function list() {
  var values = arguments, i = 0;
  return iterable({ next() { return i < values.length ? { value: values[i++], done: false } : { done: true }; } });
}

async function main() {
  for await (var v of list(1, later(2), 3)) print('value ' + v);

  try {
    for await (var v of iterable({ next() { return 7; } })) print('not reached');
  } catch (e) { print('primitive result: ' + e.message); }

  // A rejected value closes the synchronous iterator before the loop sees it.
  try {
    for await (var v of iterable({
      next() { return { value: failing('no'), done: false }; },
      return() { print('closed'); return {}; } })) print('not reached');
  } catch (e) { print('caught ' + e); }

  // break asks return, which settles with what it answered.
  var i = 0;
  for await (var v of iterable({
    next() { return { value: i++, done: false }; },
    return(x) { print('return ' + x); return { done: true }; } })) {
    if (v == 2) break;
    print('got ' + v);
  }

  // A return answering a primitive rejects the close.
  try {
    for await (var v of iterable({ next() { return { value: 1, done: false }; }, return() { return 1; } })) break;
  } catch (e) { print('close: ' + e.message); }

  // A next that throws rejects the request's promise; no return is asked.
  try {
    for await (var v of iterable({ next() { throw 'next failed'; }, return() { print('not asked'); } })) {}
  } catch (e) { print('caught ' + e); }
  print('done');
}
main();
print('before');
