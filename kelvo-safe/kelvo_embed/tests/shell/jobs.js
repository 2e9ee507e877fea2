Promise.resolve(1).then(v => print('job ' + v));
import('./other.js').catch(e => print(e.constructor.name + ': ' + e.message));
print('script');
