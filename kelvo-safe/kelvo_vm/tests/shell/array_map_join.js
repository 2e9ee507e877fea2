// One printed line from an array method and an arrow function.
print([1, 2, 3].map(x => x * 2).join());
