// A ray tracer: classes with prototype methods, many small vectors, two shapes at one hit site.
class Vec { constructor(x, y, z) { this.x = x; this.y = y; this.z = z; }
  add(o) { return new Vec(this.x + o.x, this.y + o.y, this.z + o.z); }
  sub(o) { return new Vec(this.x - o.x, this.y - o.y, this.z - o.z); }
  scale(k) { return new Vec(this.x * k, this.y * k, this.z * k); }
  dot(o) { return this.x * o.x + this.y * o.y + this.z * o.z; }
  norm() { var l = Math.sqrt(this.dot(this)); return this.scale(1 / l); } }
class Ray { constructor(o, d) { this.origin = o; this.dir = d; } }
class Material { constructor(c, refl) { this.color = c; this.refl = refl; } }
class Sphere { constructor(c, r, m) { this.center = c; this.r2 = r * r; this.mat = m; }
  hit(ray) { var oc = ray.origin.sub(this.center); var b = oc.dot(ray.dir); var c = oc.dot(oc) - this.r2; var d = b * b - c;
    if (d < 0) return -1; var t = -b - Math.sqrt(d); return t > 1e-4 ? t : -1; }
  normal(p) { return p.sub(this.center).norm(); } }
class Plane { constructor(n, off, m) { this.n = n; this.off = off; this.mat = m; }
  hit(ray) { var den = this.n.dot(ray.dir); if (Math.abs(den) < 1e-6) return -1; var t = -(this.n.dot(ray.origin) + this.off) / den; return t > 1e-4 ? t : -1; }
  normal(p) { return this.n; } }
class Light { constructor(p, c) { this.pos = p; this.color = c; } }
class Scene {
  constructor() { this.things = []; this.lights = []; }
  trace(ray, depth) {
    var best = -1, hit = null;
    for (var i = 0; i < this.things.length; i++) { var t = this.things[i].hit(ray); if (t > 0 && (best < 0 || t < best)) { best = t; hit = this.things[i]; } }
    if (!hit) return new Vec(0.1, 0.1, 0.15);
    var p = ray.origin.add(ray.dir.scale(best)), n = hit.normal(p), col = new Vec(0, 0, 0);
    for (var j = 0; j < this.lights.length; j++) {
      var l = this.lights[j], ld = l.pos.sub(p).norm(), diff = n.dot(ld);
      if (diff > 0) col = col.add(new Vec(l.color.x * hit.mat.color.x * diff, l.color.y * hit.mat.color.y * diff, l.color.z * hit.mat.color.z * diff));
    }
    if (depth < 2 && hit.mat.refl > 0) { var r = ray.dir.sub(n.scale(2 * n.dot(ray.dir))); col = col.add(this.trace(new Ray(p, r), depth + 1).scale(hit.mat.refl)); }
    return col;
  }
}
var s = new Scene();
s.things.push(new Sphere(new Vec(0, 1, 3), 1, new Material(new Vec(1, 0.2, 0.2), 0.3)));
s.things.push(new Sphere(new Vec(-2, 0.7, 4), 0.7, new Material(new Vec(0.2, 1, 0.2), 0.5)));
s.things.push(new Sphere(new Vec(2, 0.5, 2.5), 0.5, new Material(new Vec(0.2, 0.2, 1), 0)));
s.things.push(new Plane(new Vec(0, 1, 0), 0, new Material(new Vec(0.8, 0.8, 0.8), 0.2)));
s.lights.push(new Light(new Vec(-3, 5, -2), new Vec(1, 1, 1)));
s.lights.push(new Light(new Vec(3, 4, -1), new Vec(0.5, 0.5, 0.6)));
var W = 160, H = 120, sum = 0, eye = new Vec(0, 1, -3);
for (var y = 0; y < H; y++) for (var x = 0; x < W; x++) {
  var d = new Vec((x - W / 2) / W, (H / 2 - y) / H, 1).norm();
  var c = s.trace(new Ray(eye, d), 0);
  sum += c.x + c.y + c.z;
}
print(sum.toFixed(4));
