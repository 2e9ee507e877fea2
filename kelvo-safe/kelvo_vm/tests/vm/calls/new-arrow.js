// expect: Throw: TypeError: '[object Function]' is not a constructor.
const a = () => 1;
return new a();
