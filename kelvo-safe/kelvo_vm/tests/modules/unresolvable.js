import {nope} from './lib/dep.js';
print('never');
