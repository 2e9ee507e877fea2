// One line per element: its key and 13 computed values, spaces removed.
(function () {
  var skip = {HEAD: 1, SCRIPT: 1, STYLE: 1, BR: 1, TEMPLATE: 1, LINK: 1, META: 1, TITLE: 1};
  var props = ['display', 'position', 'float', 'font-size', 'font-weight', 'line-height', 'color', 'text-align',
               'border-left-width', 'margin-top', 'letter-spacing', 'text-decoration-line', 'direction'];
  var out = [];
  function key(el, parentKey, index) {
    var k = (parentKey ? parentKey + '/' : '') + el.tagName.toLowerCase() + ':' + index;
    return el.id ? k + '#' + el.id : k;
  }
  function walk(el, k) {
    if (el.id === '__layout_dump') return;
    var cs = getComputedStyle(el);
    var line = k;
    for (var i = 0; i < props.length; i++) line += ' ' + props[i] + '=' + cs.getPropertyValue(props[i]).replace(/ /g, '');
    out.push(line);
    var index = 0;
    for (var c = el.firstElementChild; c; c = c.nextElementSibling) {
      if (c.id === '__layout_dump') continue;
      var at = index++;
      if (skip[c.tagName]) continue;
      walk(c, key(c, k, at));
    }
  }
  walk(document.documentElement, 'html:0');
  document.getElementById('__layout_dump').textContent = out.join('\n');
})();
