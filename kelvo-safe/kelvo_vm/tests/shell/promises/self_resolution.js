var r; var p = new Promise(function (res) { r = res }); r(p); p.then(null, function (e) { print(e.name + ": " + e.message) })
