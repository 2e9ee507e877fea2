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
  // A key is the element's path of tag:index steps, then its own #id: the
  // ids of its ancestors stay out of it.
  function step(el, index) { return el.tagName.toLowerCase() + ':' + index; }
  function key(el, path) { return el.id ? path + '#' + el.id : path; }
  // Words as the engine's text splitter cuts them: at white space, after a
  // hyphen between letters, after "?" between two characters above U+0020,
  // and around each ideograph. Gives [start, end) offsets into the text.
  function words(text) {
    function code(i) { return i >= 0 && i < text.length ? text.charCodeAt(i) : 0; }
    function letter(c) {
      return (c >= 65 && c <= 90) || (c >= 97 && c <= 122) || (c >= 0xc0 && c <= 0x1fff && c !== 0xd7 && c !== 0xf7);
    }
    function space(c) { return c === 9 || c === 10 || c === 12 || c === 13 || c === 32; }
    var list = [], start = -1;
    for (var i = 0; i < text.length; i++) {
      var c = code(i), p = code(i - 1), n = code(i + 1);
      if (((c === 0x2d || c === 0x2010) && letter(p) && letter(n)) || (c === 0x3f && p > 32 && n > 32)) {
        list.push([start < 0 ? i : start, i + 1]);
        start = -1;
      } else if (c >= 0x4e00 && c <= 0x9fcc) {
        if (start >= 0) list.push([start, i]);
        list.push([i, i + 1]);
        start = -1;
      } else if (space(c)) {
        if (start >= 0) list.push([start, i]);
        start = -1;
      } else if (start < 0) {
        start = i;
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
  function walk(el, path) {
    if (el.id === '__layout_dump') return;
    var k = key(el, path);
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
      walk(c, path + '/' + step(c, at));
    }
  }
  walk(document.documentElement, step(document.documentElement, 0));
  document.getElementById('__layout_dump').textContent = out.join('\n');
})();
