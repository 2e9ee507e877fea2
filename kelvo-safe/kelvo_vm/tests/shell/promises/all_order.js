Promise.all([3, Promise.resolve(1), new Promise(function (r) { r(2) })]).then(function (v) { print(v[0] + "," + v[1] + "," + v[2] + " " + v.length) })
