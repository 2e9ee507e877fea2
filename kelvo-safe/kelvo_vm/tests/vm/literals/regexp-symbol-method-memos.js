// expect: Return: "a-c-/-/g a+b/+/c 0|a-c-/-/g a+b/+/c 0|mine:abcb/b/g mine+a,b/,/c 0|a-c-/-/g a+b/+/c 0|a-c-/-/g a+b/+/c 0|a-c-/-/g a+b/+/c 0|own:abcb/b/g own+a,b/,/c 0|a-c-/-/g a+b/+/c 0|shadow:abcb/b/g shadow+a,b/,/c 0|a-c-/-/g a+b/+/c 0|abcb- a,b+c 0|a-c-/-/g a+b/+/c 0|a-c-/-/g a+b/+/c 0|a-c-/-/g a+b/+/c 0|a-c-/-/g a+b/+/c 0|mine,mine,get,get,own,own,shadow,shadow,exec,exec,exec,exec,exec,exec,exec,exec,exec,exec,exec"
// Symbol.replace and Symbol.split of RegExps met by String.prototype.replace
// and split at one call site while the prototype's methods are replaced by
// assignment and put back, turned into getters, deleted, and shadowed by an
// instance's own method or a prototype of its own; and exec replaced under
// both.
var out = [], log = [];
var proto = RegExp.prototype;
var replace = proto[Symbol.replace], split = proto[Symbol.split], exec = proto.exec;
var rd = Object.getOwnPropertyDescriptor(proto, Symbol.replace), sd = Object.getOwnPropertyDescriptor(proto, Symbol.split);
var r = /b/g, s = /,/;
var shadow = Object.create(proto);
shadow[Symbol.replace] = function (t) { log.push('shadow'); return 'shadow:' + t; };
shadow[Symbol.split] = function (t) { log.push('shadow'); return ['shadow', t]; };
function step(i) {
  switch (i) {
    case 2: proto[Symbol.replace] = function (t, v) { log.push('mine'); return 'mine:' + t; };
            proto[Symbol.split] = function (t) { log.push('mine'); return ['mine', t]; }; break;
    case 3: proto[Symbol.replace] = replace; proto[Symbol.split] = split; break;
    case 4: Object.defineProperty(proto, Symbol.replace, { get: function () { log.push('get'); return replace; }, configurable: true });
            Object.defineProperty(proto, Symbol.split, { get: function () { log.push('get'); return split; }, configurable: true }); break;
    case 5: Object.defineProperty(proto, Symbol.replace, rd); Object.defineProperty(proto, Symbol.split, sd); break;
    case 6: r[Symbol.replace] = function (t) { log.push('own'); return 'own:' + t; };
            s[Symbol.split] = function (t) { log.push('own'); return ['own', t]; }; break;
    case 7: delete r[Symbol.replace]; delete s[Symbol.split]; break;
    case 8: Object.setPrototypeOf(r, shadow); Object.setPrototypeOf(s, shadow); break;
    case 9: Object.setPrototypeOf(r, proto); Object.setPrototypeOf(s, proto); break;
    case 10: delete proto[Symbol.replace]; delete proto[Symbol.split]; break;
    case 11: Object.defineProperty(proto, Symbol.replace, rd); Object.defineProperty(proto, Symbol.split, sd); break;
    case 12: proto.exec = function (t) { log.push('exec'); return exec.call(this, t); }; break;
    case 13: proto.exec = exec; break;
  }
}
for (var i = 0; i < 15; i++) {
  step(i);
  out.push('abcb/b/g'.replace(r, '-') + ' ' + 'a,b/,/c'.split(s).join('+') + ' ' + r.lastIndex);
}
out.push(log.join(','));
return out.join('|');
