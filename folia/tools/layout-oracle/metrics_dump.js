// Per font size of the metrics page: run width and height, the tops of the
// four inline-blocks against the run, and the ex/ch box size.
(function () {
  var out = [];
  for (var i = 0; ; i++) {
    var row = document.getElementById('s' + i);
    if (!row) break;
    var r = document.getElementById('r' + i).getBoundingClientRect();
    var b = document.getElementById('b' + i).getBoundingClientRect();
    var m = document.getElementById('m' + i).getBoundingClientRect();
    var c = document.getElementById('c' + i).getBoundingClientRect();
    var u = document.getElementById('u' + i).getBoundingClientRect();
    var p = document.getElementById('p' + i).getBoundingClientRect();
    var x = document.getElementById('x' + i).getBoundingClientRect();
    var line = row.getBoundingClientRect();
    out.push('size=' + row.getAttribute('data-size') + ' width=' + r.width + ' height=' + line.height +
             ' baseline=' + (b.top - line.top) + ' middle=' + (m.top - line.top) + ' sub=' + (u.top - c.top) +
             ' super=' + (c.top - p.top) + ' boxw=' + x.width + ' boxh=' + x.height);
  }
  document.getElementById('__layout_dump').textContent = out.join('\n');
})();
