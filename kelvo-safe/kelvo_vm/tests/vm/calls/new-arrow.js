// expect: Throw: TypeError: 'function () { [ native code ] }' is not a constructor.
const a = () => 1;
return new a();
