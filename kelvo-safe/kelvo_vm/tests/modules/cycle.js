import {a} from './lib/a.js';
print('main sees ' + a);
