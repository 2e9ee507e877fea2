new Promise(function () { for (;;) {} })
