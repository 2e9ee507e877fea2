// The numeric built-ins' headline results, one line each.
print((25).toExponential(0))
print((1.005).toPrecision(3))
print((1.2345e27).toPrecision(18))
print((123.456).toExponential() + ' ' + (0.000123).toPrecision(2))
print((-255).toString(16) + ' ' + (1e21).toString('10'))
try { (1).toFixed(101) } catch (e) { print(e.name + ': ' + e.message) }
print(Number(2n ** 128n + 2n ** 75n + 1n) === 2 ** 128 + 2 ** 76)
print(BigInt.asIntN(8, 255n) + ' ' + BigInt.asUintN(60, -1n) + ' ' + (255n).toString(16))
try { BigInt(1.5) } catch (e) { print(e.message) }
print(Math.max() + ' ' + Math.min() + ' ' + Object.is(Math.min(0, -0), -0))
print(Math.hypot(3, 4) + ' ' + isFinite(Math.hypot(1e200, 1e200)) + ' ' + (Math.hypot(1e-200, 1e-200) > 0))
print(Math.sumPrecise([0.1, 0.2, 0.3]) + ' ' + Math.sumPrecise([1e308, 1e308, -1e308]))
print(Math.clz32(1) + ' ' + Math.imul(4294967295, 5) + ' ' + Math.fround(5.05))
print(Number.isSafeInteger(2 ** 53) + ' ' + Number.MIN_VALUE)
try { Math.sumPrecise(5) } catch (e) { print(e.message) }
try { Math.sumPrecise([1, '2']) } catch (e) { print(e.message) }
print(Object.is(Math.sumPrecise([]), -0) + ' ' + Object.is(Math.sumPrecise([-0, 0]), 0))
