// A body of many locals: its names are found through the compiler's index
// of its local slots rather than a walk of them. Block and loop bindings
// come and go above the body's own (the same names shadowing them, closures
// keeping a loop's per-iteration copies), and a name read after a block
// that bound it again finds the body's binding.
function out(label, value) { print(label + ': ' + value); }

function many() {
  var v0 = 0, v1 = 1, v2 = 2, v3 = 3, v4 = 4, v5 = 5, v6 = 6, v7 = 7, v8 = 8, v9 = 9, v10 = 10, v11 = 11, v12 = 12, v13 = 13, v14 = 14, v15 = 15, v16 = 16, v17 = 17, v18 = 18, v19 = 19, v20 = 20, v21 = 21, v22 = 22, v23 = 23, v24 = 24, v25 = 25, v26 = 26, v27 = 27, v28 = 28, v29 = 29, v30 = 30, v31 = 31, v32 = 32, v33 = 33, v34 = 34, v35 = 35, v36 = 36, v37 = 37, v38 = 38, v39 = 39, v40 = 40, v41 = 41, v42 = 42, v43 = 43, v44 = 44, v45 = 45, v46 = 46, v47 = 47, v48 = 48, v49 = 49, v50 = 50, v51 = 51, v52 = 52, v53 = 53, v54 = 54, v55 = 55, v56 = 56, v57 = 57, v58 = 58, v59 = 59;
  var total = 0;
  total = v0 + v1 + v2 + v30 + v59;
  {
    let v1 = 'inner', v2 = 'block';
    const v59 = -1;
    out('block', [v0, v1, v2, v59].join());
    {
      let v0 = 'deeper';
      out('deeper', [v0, v1, v59].join());
    }
    out('after deeper', v0);
  }
  out('after block', [v1, v2, v59].join());
  var keep = [];
  for (let k = 0; k < 3; k++) {
    let v10 = k * 100;
    keep.push(function () { return v10 + k + v11; });
  }
  out('kept', keep.map(function (f) { return f(); }).join());
  try {
    throw v40;
  } catch (v41) {
    out('caught', v41 + ':' + v42);
  }
  out('after catch', v41);
  function inner() { v20 += 1; return v20 + v21; }
  out('inner', inner() + ',' + inner());
  var late = 'late';
  out('total', total + ',' + late + ',' + v20);
  return v58;
}
out('result', many());

// The same shapes once the script's own plain function is compiled at its
// first call, from inside another.
(function outer() {
  var v0 = 0, v1 = 1, v2 = 2, v3 = 3, v4 = 4, v5 = 5, v6 = 6, v7 = 7, v8 = 8, v9 = 9, v10 = 10, v11 = 11, v12 = 12, v13 = 13, v14 = 14, v15 = 15, v16 = 16, v17 = 17, v18 = 18, v19 = 19, v20 = 20, v21 = 21, v22 = 22, v23 = 23, v24 = 24, v25 = 25, v26 = 26, v27 = 27, v28 = 28, v29 = 29, v30 = 30, v31 = 31, v32 = 32, v33 = 33, v34 = 34, v35 = 35, v36 = 36, v37 = 37, v38 = 38, v39 = 39, v40 = 40, v41 = 41, v42 = 42, v43 = 43, v44 = 44, v45 = 45, v46 = 46, v47 = 47, v48 = 48, v49 = 49, v50 = 50, v51 = 51, v52 = 52, v53 = 53, v54 = 54, v55 = 55, v56 = 56, v57 = 57, v58 = 58, v59 = 59;
  function read() { return v5 + v50; }
  for (let v5 = 0; v5 < 2; v5++) { let v50 = v5; out('loop', v5 + v50); }
  out('outer', read() + ',' + v5 + ',' + v50);
})();
