export default (x) => import(x, { with: 1 });
