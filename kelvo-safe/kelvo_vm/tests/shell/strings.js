print('abc'.padStart(10, '12345') + ' ' + 'aaa'.replaceAll('', '-'))
print(String.fromCharCode(0xD83D, 0xDE00).length + ' ' + String.fromCodePoint(0x1F600).codePointAt(0))
try { String.fromCodePoint(65, 1114112) } catch (e) { print(e.name + ': ' + e.message) }
print(String.raw({ raw: ['a', 'b', 'c'] }, 1, 2, 3, 4))
print('abcdef'.substr(-3, 2) + ' ' + 'abca'.lastIndexOf('a', NaN) + ' ' + 'abc'.at(-1))
print('a,b,,c'.split(',', 3).length + ' ' + 'x\uD83D\uDE00'.split('').length)
print('\u0130'.toLowerCase().length + ' ' + '\u00df'.toUpperCase() + ' ' + ('\u0391\u03a3'.toLowerCase() === '\u03b1\u03c2'))
print(('a\uD800b'.toUpperCase() === 'A\uD800B') + ' ' + (' \uD800 '.trim() === '\uD800'))
print(' \uFEFF\u3000x\u0085'.trim().length + ' ' + 'ab'.anchor('"q"'))
var o = {}; o[Symbol.match] = true; try { 'abc'.startsWith(o) } catch (e) { print(e.message) }
try { 'a'.repeat(Infinity) } catch (e) { print(e.message) }
print(('e\u0301'.normalize() === '\u00e9') + ' ' + '\uFDFA'.normalize('NFKD').length)
print('o\u0308'.localeCompare('\u00f6') + ' ' + 'a'.localeCompare('b'))
