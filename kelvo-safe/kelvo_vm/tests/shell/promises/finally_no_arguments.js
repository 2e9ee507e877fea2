Promise.reject(1).finally(function () { print("f" + arguments.length) }).catch(function (v) { print("r" + v) })
