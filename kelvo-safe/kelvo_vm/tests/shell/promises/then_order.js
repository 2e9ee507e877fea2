Promise.resolve(1).then(function (v) { print("a" + v) }); print("b")
