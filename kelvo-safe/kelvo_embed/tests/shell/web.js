print(atob('YQ=='));
print(btoa('abc'));
try { btoa('\u0100') } catch (e) { print(e.name + ' ' + e.code + ' ' + (e instanceof Error)) }
print(typeof atob + ' ' + Object.keys(globalThis).includes('btoa'));
