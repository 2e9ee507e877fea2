import data from './lib/data.json' with { type: 'json' };
print(data.name + ' ' + data.list.length);
