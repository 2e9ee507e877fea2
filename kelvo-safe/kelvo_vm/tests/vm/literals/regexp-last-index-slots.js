// expect: Return: "number:0:0:1,number:3:3:4,number:1.5:1:2,string:2:2:3,number:-1:0:1,number:4294967295:null:0,undefined:undefined:0:1,object:null:0:1,object:[object Object]:1:2,number:7:null:0|2,true,3,5,true,6,8,true,9,11,false,0|5,null,true,ddd,6,null,true,ddd,1,TypeError,TypeError,TypeError,1,TypeError,TypeError,TypeError,TypeError:1,TypeError:0,c:2|0,0,0,TypeError,TypeError,0,true,false,false,3,false,3,0|0,0,true,1,0,true,2,0,true"
// lastIndex of RegExps written and read in loops through the direct slot
// path and beside it: values the record holds and those it does not, a
// lastIndex made read-only (sloppy writes ignored, strict ones and exec's
// own writes throwing), a frozen RegExp, compound writes, and a RegExp that
// gains own properties (a backing object) while the loop runs.
var out = [];
var re = /a/g, seen = [];
var values = [0, 3, 1.5, '2', -1, 4294967295, undefined, null, { valueOf: function () { return 1; } }, 7];
for (var i = 0; i < values.length; i++) {
  re.lastIndex = values[i];
  var v = re.lastIndex;
  var m = re.exec('aaaa');
  seen.push(typeof v + ':' + String(v) + ':' + (m ? m.index : 'null') + ':' + re.lastIndex);
}
out.push(seen.join(','));
var steps = [], s = /b/y;
for (var i = 0; i < 4; i++) {
  s.lastIndex += 1;
  s.lastIndex++;
  steps.push(s.lastIndex, s.test('bbbbbbbbbb'), s.lastIndex);
  if (i === 1) s.extra = 'own';
}
out.push(steps.join(','));
var ro = /c/g, ro_seen = [];
for (var i = 0; i < 4; i++) {
  if (i === 2) Object.defineProperty(ro, 'lastIndex', { writable: false, value: 1 });
  ro.lastIndex = 5 + i;
  ro_seen.push(ro.lastIndex);
  try { ro_seen.push(String(ro.exec('ccc'))); } catch (e) { ro_seen.push(e.name); }
  try { ro_seen.push(ro.test('xcx')); } catch (e) { ro_seen.push(e.name); }
  try { ro_seen.push('ccc'.replace(ro, 'd')); } catch (e) { ro_seen.push(e.name); }
}
ro_seen.push((function () {
  'use strict';
  try { ro.lastIndex = 0; return 'written'; } catch (e) { return e.name + ':' + ro.lastIndex; }
})());
var sticky = /c/y;
Object.defineProperty(sticky, 'lastIndex', { writable: false, value: 0 });
try { ro_seen.push(sticky.exec('ccc')); } catch (e) { ro_seen.push(e.name + ':' + sticky.lastIndex); }
var plain = /c/;
Object.defineProperty(plain, 'lastIndex', { writable: false, value: 2 });
ro_seen.push(String(plain.exec('ccc')) + ':' + plain.lastIndex);
out.push(ro_seen.join(','));
var frozen = Object.freeze(/f/g), frozen_seen = [];
for (var i = 0; i < 3; i++) {
  frozen.lastIndex = i + 1;
  frozen_seen.push(frozen.lastIndex);
}
frozen_seen.push((function () {
  'use strict';
  try { frozen.lastIndex = 9; return 'written'; } catch (e) { return e.name; }
})());
try { frozen_seen.push(frozen.test('ff')); } catch (e) { frozen_seen.push(e.name); }
var d = Object.getOwnPropertyDescriptor(/x/g, 'lastIndex');
frozen_seen.push(d.value, d.writable, d.enumerable, d.configurable);
var w = /w/g;
w.lastIndex = 3;
var wd = Object.getOwnPropertyDescriptor(w, 'lastIndex');
frozen_seen.push(wd.value, delete w.lastIndex, w.lastIndex, Object.keys(w).length);
out.push(frozen_seen.join(','));
var proto_store = [], sub = Object.create(/p/g);
for (var i = 0; i < 3; i++) {
  sub.lastIndex = i;
  proto_store.push(sub.lastIndex, Object.getPrototypeOf(sub).lastIndex, sub.hasOwnProperty('lastIndex'));
}
out.push(proto_store.join(','));
return out.join('|');
