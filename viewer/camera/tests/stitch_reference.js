.pragma library

// The stitched panorama computed in double precision, step by step as the panorama is defined,
// over the code pictures of the CameraView stand-in: inside the image circle (radius 990 / 1024
// of half the 1024-pixel side) red = s and green = t of the fisheye texture, blue = sourceId x
// 32 / 255; black outside. A sampled colour thus tells which camera and which fisheye
// coordinate the panorama used. Colours are 0..1; angles as the names say.

var PI = 3.14159265
var SIDE = 1024

function radians(degrees) { return degrees * PI / 180 }

function cross(a, b) {
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]
}

function quat(axis, angle) {
    var s = Math.sin(angle / 2)
    return [axis[0] * s, axis[1] * s, axis[2] * s, Math.cos(angle / 2)]
}

// p + 2 (((p x q.xyz) + q.w p) x q.xyz)
function rotq(q, p) {
    var v = [q[0], q[1], q[2]]
    var c = cross(p, v)
    var inner = [c[0] + q[3] * p[0], c[1] + q[3] * p[1], c[2] + q[3] * p[2]]
    var outer = cross(inner, v)
    return [p[0] + 2 * outer[0], p[1] + 2 * outer[1], p[2] + 2 * outer[2]]
}

function phi2r(phi, f, k1, k2, k3, k4, convergence) {
    var phid = phi * (1 + k1 * Math.pow(phi, 2) + k2 * Math.pow(phi, 4) + k3 * Math.pow(phi, 6)
                      + k4 * Math.pow(phi, 8))
    var rD = f * phid
    return (990 / 1024) * (rD * convergence) / 1024
}

// The fisheye texture coordinate of panorama point (u, v) in the camera looking at yaw
// `directionDeg`; (-1, -1) beyond the 195-degree field of view.
function fisheyecoords(u, v, directionDeg, convergence, fovDeg) {
    var theta = 2 * PI * (u - 0.5)
    var phi = PI * (v - 0.5)
    var p = [Math.cos(phi) * Math.sin(theta), Math.cos(phi) * Math.cos(theta), Math.sin(phi)]
    p = rotq(quat([0, 0, 1], -radians(directionDeg)), p)
    var thetaAxis = Math.atan2(p[2], p[0])
    var phiAxis = Math.atan2(Math.sqrt(p[0] * p[0] + p[2] * p[2]), p[1])
    var r = phi2r(phiAxis, 590.9091, 0.03456, -0.0356, 0.0192, -0.00375, convergence) * 0.5
    if (phiAxis > radians(fovDeg) * 0.5)
        return [-1, -1]
    return [0.5 + r * Math.cos(thetaAxis), 0.5 + r * Math.sin(thetaAxis)]
}

function tc2vector(st, fovRad) {
    var p = [2 * st[0] - 1, 2 * st[1] - 1]
    var r = Math.sqrt(p[0] * p[0] + p[1] * p[1])
    var theta = Math.atan2(p[1], p[0])
    var phi = 0.5 * r * fovRad
    return [Math.sin(phi) * Math.cos(theta), Math.sin(phi) * Math.sin(theta), Math.cos(phi)]
}

function estimateBackseamConvergence(fisheye, fovRad, minvalue, maxvalue, angles) {
    var w = tc2vector(fisheye, fovRad)
    var y = -Math.atan2(w[2], w[0]) * 180 / PI + 90
    var a1 = angles[0], b1 = angles[1], a2 = angles[2], b2 = angles[3]
    if (a1 < y && y < b1)
        return (maxvalue - minvalue) * (1 - Math.abs(a1 - y) / Math.abs(a1 - b1)) + minvalue
    if (a2 < y && y < b2)
        return (maxvalue - minvalue) * (1 - Math.abs(b2 - y) / Math.abs(b2 - a2)) + minvalue
    if (b1 < y && y < a2)
        return minvalue
    return 1
}

function smoothstep(e0, e1, x) {
    var t = Math.min(1, Math.max(0, (x - e0) / (e1 - e0)))
    return t * t * (3 - 2 * t)
}

// Only the weights matter here: with every camera colour's alpha forced to 1 a blend is always
// opaque and never dropped.
function crossBlend(c1, c2, a) {
    var ac = Math.min(1, Math.max(0, a))
    return [0, 1, 2].map(function(i) { return ac * c1[i] + (1 - ac) * c2[i] })
}

// Texel (i, j) of the stand-in's code picture of camera `sourceId`, stored in eight bits.
function codeTexel(sourceId, i, j) {
    i = Math.min(SIDE - 1, Math.max(0, i))
    j = Math.min(SIDE - 1, Math.max(0, j))
    var dx = i + 0.5 - SIDE / 2
    var dy = j + 0.5 - SIDE / 2
    if (Math.sqrt(dx * dx + dy * dy) >= 990 / 1024 * 0.5 * SIDE)
        return [0, 0, 0]
    return [Math.round((i + 0.5) / SIDE * 255) / 255, Math.round((j + 0.5) / SIDE * 255) / 255,
            sourceId * 32 / 255]
}

// The code picture sampled at fisheye coordinate (s, t) with linear filtering, clamped to the
// edge outside the texture.
function sampleCamera(sourceId, st) {
    var x = st[0] * SIDE - 0.5
    var y = st[1] * SIDE - 0.5
    var i = Math.floor(x), j = Math.floor(y)
    var fx = x - i, fy = y - j
    var t00 = codeTexel(sourceId, i, j), t10 = codeTexel(sourceId, i + 1, j)
    var t01 = codeTexel(sourceId, i, j + 1), t11 = codeTexel(sourceId, i + 1, j + 1)
    return [0, 1, 2].map(function(k) {
        return (t00[k] * (1 - fx) + t10[k] * fx) * (1 - fy) + (t01[k] * (1 - fx) + t11[k] * fx) * fy
    })
}

// The panorama's defaults; `settings` overrides any of them.
function defaults() {
    return {
        seam1midpoint: -100, seam2midpoint: -55, seam3midpoint: 55,
        seam1width: 6, seam2width: 6, seam3width: 6,
        cameraConvergence1: 1, cameraConvergence2: 1, cameraConvergence3: 1, cameraConvergence4: 1,
        backseamConvergence: 1, backseamwidth: 4, fov: 195,
        cameraDirection1: -90, cameraDirection2: -30, cameraDirection3: 30, cameraDirection4: 90,
    }
}

// The colour of panorama point (u, v), and how much each camera (1 to 4) contributes to it.
function stitchedColour(u, v, settings) {
    var s = defaults()
    for (var key in settings) s[key] = settings[key]
    var fovRad = radians(s.fov)
    var pfish = [1, 2, 3, 4].map(function(n) {
        return fisheyecoords(u, v, s["cameraDirection" + n], s["cameraConvergence" + n], s.fov)
    })
    var convergence1 = estimateBackseamConvergence(pfish[0], fovRad, 1, s.backseamConvergence,
                                                   [-90, -60, 90, 90])
    var convergence4 = estimateBackseamConvergence(pfish[3], fovRad, 1, s.backseamConvergence,
                                                   [-90, -90, 60, 90])
    pfish[0] = fisheyecoords(u, v, s.cameraDirection1, convergence1, s.fov)
    pfish[3] = fisheyecoords(u, v, s.cameraDirection4, convergence4, s.fov)
    // Cameras 1 to 4 are the pictures of sourceId 0 to 3.
    var c = pfish.map(function(p, n) { return sampleCamera(n, p) })

    var yaw = 360 * u - 180
    var bw = s.backseamwidth
    var blend = function(n) {
        var mid = s["seam" + n + "midpoint"]
        var width = s["seam" + n + "width"]
        return 1 - smoothstep(mid - width / 2, mid + width / 2, yaw)
    }
    var pair
    if (yaw < -180 + bw / 2) {
        pair = [4, 1, 0.5 - 0.5 * smoothstep(-180, -180 + bw / 2, yaw)]
    } else if (yaw < s.seam1midpoint) {
        pair = [1, 2, blend(1)]
    } else if (yaw < s.seam2midpoint) {
        pair = Math.abs(yaw - s.seam1midpoint) < Math.abs(yaw - s.seam2midpoint)
            ? [1, 2, blend(1)] : [2, 3, blend(2)]
    } else if (yaw < s.seam3midpoint) {
        pair = Math.abs(yaw - s.seam2midpoint) < Math.abs(yaw - s.seam3midpoint)
            ? [2, 3, blend(2)] : [3, 4, blend(3)]
    } else if (yaw > 180 - bw / 2) {
        pair = [1, 4, 0.5 * smoothstep(180 - bw / 2, 180, yaw)]
    } else {
        pair = [3, 4, blend(3)]
    }
    var weight = Math.min(1, Math.max(0, pair[2]))
    var weights = [0, 0, 0, 0]
    weights[pair[0] - 1] += weight
    weights[pair[1] - 1] += 1 - weight
    return {
        rgb: crossBlend(c[pair[0] - 1], c[pair[1] - 1], pair[2]),
        weights: weights,
        fisheye: pfish,
    }
}
