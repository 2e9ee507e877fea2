import {x} from './lib/dep.js'; print(x)
