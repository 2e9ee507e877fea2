// Box geometry per element in document coordinates, rounded to 1/64 px:
// border boxes, the first-line fragments of inline boxes, the rectangles of
// the element's own words, or "none" for an element without a box.
(function () {
  var skip = {HEAD: 1, SCRIPT: 1, STYLE: 1, BR: 1, TEMPLATE: 1, LINK: 1, META: 1, TITLE: 1};
  var boxOnly = {IMG: 1, SVG: 1, CANVAS: 1, VIDEO: 1, IFRAME: 1, INPUT: 1, SELECT: 1, TEXTAREA: 1, BUTTON: 1,
                 METER: 1, PROGRESS: 1};
  // The dump's own element takes no room while the page is measured.
  document.getElementById('__layout_dump').style.display = 'none';
  var sx = window.scrollX, sy = window.scrollY;
  var out = [];
  function num(v) {
    var s = (Math.round(v * 64) / 64).toFixed(4).replace(/0+$/, '').replace(/\.$/, '');
    return s === '-0' ? '0' : s;
  }
  function rect(head, r) {
    out.push(head + ' ' + num(r.left + sx) + ' ' + num(r.top + sy) + ' ' + num(r.width) + ' ' + num(r.height));
  }
  function key(el, parentKey, index) {
    var k = (parentKey ? parentKey + '/' : '') + el.tagName.toLowerCase() + ':' + index;
    return el.id ? k + '#' + el.id : k;
  }
  // Words as the engine's text splitter cuts them: at white space, after a
  // hyphen between letters, after "?" between non-spaces, and around each
  // ideograph. Gives [start, end) offsets into the text.
  function words(text) {
    var list = [], start = -1;
    var ideograph = /[\u3040-\u30ff\u3400-\u4dbf\u4e00-\u9fff\uf900-\ufaff\uac00-\ud7af]/;
    var letter = /[A-Za-z\u00c0-\u024f\u0370-\u03ff\u0400-\u04ff]/;
    function space(c) { return c === ' ' || c === '\n' || c === '\t' || c === '\r' || c === '\f'; }
    for (var i = 0; i < text.length; i++) {
      var c = text[i];
      if (space(c)) {
        if (start >= 0) list.push([start, i]);
        start = -1;
        continue;
      }
      if (ideograph.test(c)) {
        if (start >= 0) list.push([start, i]);
        list.push([i, i + 1]);
        start = -1;
        continue;
      }
      if (start < 0) start = i;
      var next = text[i + 1];
      var cut = false;
      if (c === '-' && i > start && letter.test(text[i - 1]) && next !== undefined && letter.test(next)) cut = true;
      if (c === '?' && i > start && next !== undefined && !space(next)) cut = true;
      if (cut) {
        list.push([start, i + 1]);
        start = -1;
      }
    }
    if (start >= 0) list.push([start, text.length]);
    return list;
  }
  function ownWords(el, k, counter) {
    return function (node) {
      var ranges = words(node.data);
      for (var i = 0; i < ranges.length; i++) {
        var r = document.createRange();
        r.setStart(node, ranges[i][0]);
        r.setEnd(node, ranges[i][1]);
        var rects = r.getClientRects();
        var head = k + ' word' + counter.n++;
        if (rects.length === 1) {
          rect(head, rects[0]);
        } else {
          for (var j = 0; j < rects.length; j++) rect(head + '.' + j, rects[j]);
        }
      }
    };
  }
  function hasBlockChild(el) {
    for (var c = el.firstElementChild; c; c = c.nextElementSibling) {
      var cs = getComputedStyle(c);
      if (cs.position === 'absolute' || cs.position === 'fixed' || cs.float !== 'none') continue;
      if (cs.display !== 'none' && !/^inline/.test(cs.display)) return true;
    }
    return false;
  }
  function walk(el, k) {
    if (el.id === '__layout_dump') return;
    var cs = getComputedStyle(el);
    if (cs.display === 'none') {
      out.push(k + ' none');
      return;
    }
    var tag = el.tagName.toUpperCase();
    if (cs.display === 'inline' && !boxOnly[tag]) {
      if (hasBlockChild(el)) {
        out.push(k + ' split');
      } else {
        var rs = el.getClientRects();
        for (var i = 0; i < rs.length; i++) rect(k + ' frag' + i, rs[i]);
      }
    } else {
      rect(k + ' box', el.getBoundingClientRect());
    }
    if (boxOnly[tag]) return;
    var counter = {n: 0};
    var text = cs.textOverflow === 'ellipsis' ? function () {} : ownWords(el, k, counter);
    var index = 0;
    for (var c = el.firstChild; c; c = c.nextSibling) {
      if (c.nodeType === 3) {
        text(c);
        continue;
      }
      if (c.nodeType !== 1 || c.id === '__layout_dump') continue;
      var at = index++;
      if (skip[c.tagName.toUpperCase()]) continue;
      walk(c, key(c, k, at));
    }
  }
  walk(document.documentElement, 'html:0');
  document.getElementById('__layout_dump').textContent = out.join('\n');
})();
