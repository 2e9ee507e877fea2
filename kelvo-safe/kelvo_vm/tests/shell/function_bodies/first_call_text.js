// A function compiled at its first call reads its script's text from the
// source string the engine keeps, which collections move: names written
// with escapes, names of the code around it that it writes, its own
// directive, and scripts whose text is a copy of their source (lone
// surrogates replaced) or a short string.
function out(label, value) { print(label + ': ' + value); }
var é = 'acute';
var \u0061bc = 'escaped';

function outer() {
  var n = 0, log = [];
  function inc(by) { n = n + by; log.push('i' + by); }
  function get() { return n + '/' + log.join(''); }
  function reads() { return \u0061bc + ' ' + abc + ' ' + \u00e9 + ' ' + é; }
  function strictThis() { 'use strict'; return typeof this; }
  function sloppyThis() { return typeof this; }
  function deep() {
    // A line of two-byte text before the throw: é é é
    var t = 'ééé'; return t.missing.q;
  }
  return { inc, get, reads, strictThis, sloppyThis, deep };
}
var o = outer();
$262.gc();
o.inc(2); $262.gc(); o.inc(3);
out('written', o.get());
out('escaped', o.reads());
out('strict', o.strictThis.call(undefined) + ' ' + o.sloppyThis.call(undefined));
try { o.deep(); } catch (e) { out('thrown', e.constructor.name); }
out('text', o.reads.toString());

// A script whose source holds a lone surrogate is compiled from a copy;
// its functions read that copy's text.
var lone = $262.evalScript('var loneText = "\ud800"; function later(a) { return a + loneText.length + typeof missingName; } later');
$262.gc();
out('lone', lone(1) + ' ' + lone.toString());
var small = $262.evalScript('(function s(){return 7})');
$262.gc();
out('small', small() + ' ' + small.toString());
