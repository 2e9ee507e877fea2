// Constants of settled modules are copied in; let bindings stay live.
import {c, l, bump} from './lib/settled.js';
import d from './lib/settled.js';
import {p, readQ} from './lib/cycle_p.js';
bump();
print(c + ' ' + l + ' ' + d + ' ' + p);
try { c = 1; } catch (e) { print(e instanceof TypeError); }
print(readQ());
