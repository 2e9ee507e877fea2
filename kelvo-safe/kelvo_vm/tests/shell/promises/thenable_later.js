var log = ""; var th = {then: function (f) { log += (log ? "," : "") + "then"; f(1) }}; Promise.resolve(th).then(function (v) { print(log + " " + v) }); log += (log ? "," : "") + "sync"
