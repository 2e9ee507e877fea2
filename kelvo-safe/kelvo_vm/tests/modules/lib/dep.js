export let x = 5;
