// expect: Return: true
// A plain call has no new target.
function M() { return new.target === undefined; }
return M();
