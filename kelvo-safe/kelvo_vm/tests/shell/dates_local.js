print(new Date(2020, 0).getTime() + ' ' + new Date(2020, 6).getTime());
print(new Date(8.64e15).toISOString() + ' ' + new Date(-62198755200000).toISOString());
print(Date.UTC() + ' ' + Date.UTC(2020) + ' ' + Date.UTC(2020, 12));
print((Date.parse('2021-02-31') === Date.UTC(2021, 2, 3)) + ' ' + isNaN(Date.parse('2000-01-01T24:01')) + ' ' + isNaN(Date.parse('-000000-01-01')));
print(new Date(2020, 1, 31).getDate() + ' ' + new Date(99, 0).getFullYear() + ' ' + new Date(NaN).toString() + ' ' + typeof Date());
try { new Date(NaN).toISOString() } catch (e) { print(e.name + ': ' + e.message) }
try { new Date().toLocaleString() } catch (e) { print(e.message) }
var h, o = { toISOString: function () { return 1; } }; o[Symbol.toPrimitive] = function (x) { h = x; return 0; }; print(Date.prototype.toJSON.call(o) + ' ' + h);
try { Date.prototype[Symbol.toPrimitive].call(new Date(0), 'Number') } catch (e) { print(e.message) }
var t0 = Date.now(), t1 = Date.now(); print(t1 >= t0);
