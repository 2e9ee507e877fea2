// expect: Return: "iter next 1 next 2 return | iter next return | iter next next next 1 | iter next next next 2 | iter next next throw:boom | iter next caught:boom | iter next return TypeError | "
// oracle: node
// The iterator protocol seen from script: every call of next and return
// logged, over iterator objects made of functions with properties.
let log = '';
function add(s) { log = log + s + ' '; }
function make(n, withReturn, returnValue) {
  const it = function () {};
  let i = 0;
  it.next = function () {
    add('next');
    const r = function () {};
    if (i < n) {
      i = i + 1;
      r.value = i;
      r.done = false;
    } else {
      r.done = true;
    }
    return r;
  };
  if (withReturn) {
    it.return = function () {
      add('return');
      if (returnValue !== undefined) return returnValue;
      return function () {};
    };
  }
  it[Symbol.iterator] = function () { add('iter'); return this; };
  return it;
}
for (const x of make(3, true)) { add(x); if (x === 2) break; }
add('|');
let [a] = make(3, true);
add('|');
let [b, ...c] = make(2, true);
add(c.length);
add('|');
function count(...r) { return r.length; }
add(count(...make(2, true)));
add('|');
try { for (const x of make(3, false)) { if (x === 2) throw 'boom'; } } catch (e) { add('throw:' + e); }
add('|');
const bad = make(1, true);
bad.next = function () { add('next'); throw 'boom'; };
try { for (const x of bad) {} } catch (e) { add('caught:' + e); }
add('|');
try { for (const x of make(3, true, 1)) break; } catch (e) { add(e.constructor === TypeError ? 'TypeError' : 'other'); }
add('|');
return log;
