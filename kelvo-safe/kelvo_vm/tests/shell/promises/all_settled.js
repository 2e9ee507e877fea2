Promise.allSettled([Promise.reject(1), 2]).then(function (v) { print(v[0].status + v[0].reason + " " + v[1].status + v[1].value) })
