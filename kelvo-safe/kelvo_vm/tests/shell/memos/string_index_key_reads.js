// Named reads on string primitives whose keys are indices, or look like
// them, at sites beside method reads: an index inside the text is its code
// unit, one outside it is found on %String.prototype% (which gains and
// loses index properties, and keys past the largest index), and the method
// reads around them, of many sites so that their memo entries meet, keep
// answering as the prototype changes.
var out = (typeof print === 'function') ? print : function (s) { console.log(s); };
var texts = ['ab', 'ñü' + 'x'.repeat(70), 'a\ud83d\ude00b', 'xyz'.repeat(30)];
function reads(tag) {
  var r = [];
  for (var k = 0; k < texts.length; k++) {
    var s = texts[k];
    r.push([s[0], s['1'], s[2], s[7], s['01'], s['-0'], s[4294967294], s[4294967295], s.length,
            s.charCodeAt(1), s.charAt(2), s.at(-1), s.indexOf('b'), s.slice(1, 2), s.codePointAt(1),
            s.toUpperCase().length, s.startsWith('a'), typeof s.foo].join('|'));
  }
  out(tag + ' ' + JSON.stringify(r));
}
reads('plain');
reads('again');
String.prototype[7] = 'seven';
String.prototype['01'] = 'zero-one';
String.prototype[4294967295] = 'past';
String.prototype[4294967294] = 'last';
reads('index keys added');
String.prototype.charCodeAt = function (i) { return 'c' + i; };
String.prototype.foo = 1;
reads('methods changed');
delete String.prototype[7];
delete String.prototype['01'];
Object.defineProperty(String.prototype, '-0', { get: function () { return 'got ' + this.length; } });
reads('index keys removed');
for (var i = 0; i < 3; i++) reads('loop ' + i);
