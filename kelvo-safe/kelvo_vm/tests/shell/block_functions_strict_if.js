'use strict';
print('ran');
if (true) function f() {}
