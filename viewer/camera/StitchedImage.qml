import QtQuick 2.4
import JOV 1.0

// A live equirectangular panorama (360 degrees of yaw across, 180 of latitude down) stitched on
// the graphics processor from the fisheye pictures of the rig's four ring cameras, with a soft
// seam between neighbours and a back seam where the first and the fourth meet. Seams, per-camera
// convergence and back-seam convergence are properties, so one component serves either eye.
//
// The camera pictures are hidden 1024 x 1024 pictures, one per camera of the camera view's
// `cameraModel`, whose layers the shader samples; the host's multi-camera manager delivers
// frames to them once `activateCameras()` has registered them.
Item {
    id: root

    // Seam centres and widths (the blend zones), degrees of yaw from the panorama's middle.
    property real seam1midpoint: -100
    property real seam2midpoint: -55
    property real seam3midpoint: 55
    property real seam1width: 6
    property real seam2width: 6
    property real seam3width: 6
    // Radial scale of each camera's lens model.
    property real cameraConvergence1: 1
    property real cameraConvergence2: 1
    property real cameraConvergence3: 1
    property real cameraConvergence4: 1
    // Convergence reached at the outer edges of cameras 1 and 4, by the back seam.
    property real backseamConvergence: 1

    // Registers the eight camera pictures with the host's manager (camera index i, picture i),
    // hands the first four to the shader, and asks the manager for fresh frames. The owner calls
    // it whenever this panorama becomes the one on show.
    function activateCameras() {
        for (var i = 0; i < 8; ++i)
            multiCameraViewManager.setCameraView(i, stitchCameraRepeater.itemAt(i))
        stitchedImage.camera1 = stitchCameraRepeater.itemAt(0)
        stitchedImage.camera2 = stitchCameraRepeater.itemAt(1)
        stitchedImage.camera3 = stitchCameraRepeater.itemAt(2)
        stitchedImage.camera4 = stitchCameraRepeater.itemAt(3)
        multiCameraViewManager.forceRefresh()
    }

    Repeater {
        id: stitchCameraRepeater
        model: cameraModel

        // 990 is the image-circle radius the lens model below assumes. Outside the texture the
        // sampler clamps to the picture's edge, which lies outside the image circle.
        CameraView {
            id: fisheyeForStitching
            width: 1024
            height: 1024
            provider: multiCameraViewManager.provider
            sourceId: model.sourceId
            showTexture: true
            zoom: 1
            targetRadius: 990
            layer.enabled: true
            layer.smooth: true
            layer.wrapMode: ShaderEffectSource.ClampToEdge
            visible: false
        }
    }

    ShaderEffect {
        id: stitchedImage
        anchors.fill: parent
        layer.enabled: true
        layer.smooth: true

        property variant camera1
        property variant camera2
        property variant camera3
        property variant camera4
        // Yaw of each camera's optical axis, degrees.
        property real cameraDirection1: -90
        property real cameraDirection2: -30
        property real cameraDirection3: 30
        property real cameraDirection4: 90
        property real cameraConvergence1: root.cameraConvergence1
        property real cameraConvergence2: root.cameraConvergence2
        property real cameraConvergence3: root.cameraConvergence3
        property real cameraConvergence4: root.cameraConvergence4
        property real seam1midpoint: root.seam1midpoint
        property real seam2midpoint: root.seam2midpoint
        property real seam3midpoint: root.seam3midpoint
        property real seam1width: root.seam1width
        property real seam2width: root.seam2width
        property real seam3width: root.seam3width
        property real backseamConvergence: root.backseamConvergence
        // Width of the back seam and each lens's field of view, degrees.
        property real backseamwidth: 4
        property real fov: 195

        // The standard vertex stage of ShaderEffect, spelled out: with the built-in one Qt's
        // scene graph compiles the program itself and `status` never turns to Compiled.
        vertexShader: "
            uniform highp mat4 qt_Matrix;
            attribute highp vec4 qt_Vertex;
            attribute highp vec2 qt_MultiTexCoord0;
            varying highp vec2 qt_TexCoord0;
            void main() {
                qt_TexCoord0 = qt_MultiTexCoord0;
                gl_Position = qt_Matrix * qt_Vertex;
            }"

        fragmentShader: "
            varying highp vec2 qt_TexCoord0;
            uniform sampler2D camera1;
            uniform sampler2D camera2;
            uniform sampler2D camera3;
            uniform sampler2D camera4;
            uniform highp float cameraDirection1;
            uniform highp float cameraDirection2;
            uniform highp float cameraDirection3;
            uniform highp float cameraDirection4;
            uniform highp float cameraConvergence1;
            uniform highp float cameraConvergence2;
            uniform highp float cameraConvergence3;
            uniform highp float cameraConvergence4;
            uniform highp float seam1midpoint;
            uniform highp float seam2midpoint;
            uniform highp float seam3midpoint;
            uniform highp float seam1width;
            uniform highp float seam2width;
            uniform highp float seam3width;
            uniform highp float backseamConvergence;
            uniform highp float backseamwidth;
            uniform highp float fov;
            uniform lowp float qt_Opacity;

            const highp float PI = 3.14159265;

            highp float toRadians(highp float degrees) { return degrees * PI / 180.0; }

            // A rotation of angle radians about the axis: vector part xyz, scalar part w.
            highp vec4 quat(highp vec3 axis, highp float angle) {
                return vec4(axis * sin(angle / 2.0), cos(angle / 2.0));
            }

            // With q = quat(z, -a) this turns p about z so that yaw a comes onto +y.
            highp vec3 rotq(highp vec4 q, highp vec3 p) {
                return p + 2.0 * cross(cross(p, q.xyz) + q.w * p, q.xyz);
            }

            // The lens model: where a ray phi radians off the optical axis lands, as a fraction
            // of the picture's half width (image circle of 990 in a 1024 picture).
            highp float phi2r(highp float phi, highp float f, highp float k1, highp float k2,
                              highp float k3, highp float k4, highp float convergence) {
                highp float phi2 = phi * phi;
                highp float phid = phi * (1.0 + k1 * phi2 + k2 * phi2 * phi2
                                          + k3 * phi2 * phi2 * phi2
                                          + k4 * phi2 * phi2 * phi2 * phi2);
                highp float rD = f * phid;
                return (990.0 / 1024.0) * (rD * convergence) / 1024.0;
            }

            // The fisheye texture coordinate that shows panorama point (u, v) in the camera
            // looking at yaw `direction` (degrees); (-1, -1) beyond the lens's field of view.
            highp vec2 fisheyecoords(highp float u, highp float v, highp float direction,
                                     highp float convergence) {
                highp float theta = 2.0 * PI * (u - 0.5);
                highp float phi = PI * (v - 0.5);
                highp vec3 p = vec3(cos(phi) * sin(theta), cos(phi) * cos(theta), sin(phi));
                p = rotq(quat(vec3(0.0, 0.0, 1.0), -toRadians(direction)), p);
                highp float thetaAxis = atan(p.z, p.x);
                highp float phiAxis = atan(sqrt(p.x * p.x + p.z * p.z), p.y);
                if (phiAxis > toRadians(fov) * 0.5)
                    return vec2(-1.0, -1.0);
                highp float r = phi2r(phiAxis, 590.9091, 0.03456, -0.0356, 0.0192, -0.00375,
                                      convergence) * 0.5;
                return vec2(0.5 + r * cos(thetaAxis), 0.5 + r * sin(thetaAxis));
            }

            lowp vec4 crossBlend(lowp vec4 c1, lowp vec4 c2, highp float a) {
                highp float ac = clamp(a, 0.0, 1.0);
                lowp vec4 c = ac * c1 + (1.0 - ac) * c2;
                return c.a > 0.99 ? c : vec4(0.0);
            }

            // An equidistant fisheye's viewing direction for a texture coordinate.
            highp vec3 tc2vector(highp vec2 st, highp float fieldOfView) {
                highp vec2 p = 2.0 * st - 1.0;
                highp float r = length(p);
                highp float theta = atan(p.y, p.x);
                highp float phi = 0.5 * r * fieldOfView;
                return vec3(sin(phi) * cos(theta), sin(phi) * sin(theta), cos(phi));
            }

            // The convergence the camera's stitcher applies near the back seam: a linear ramp
            // from maxvalue at a1 to minvalue at b1, or from minvalue at a2 to maxvalue at b2
            // (degrees of the approximate direction y), minvalue between, 1 elsewhere.
            highp float estimateBackseamConvergence(highp vec2 fisheye, highp float fieldOfView,
                                                    highp float minvalue, highp float maxvalue,
                                                    highp vec4 angles) {
                highp vec3 w = tc2vector(fisheye, fieldOfView);
                highp float y = -atan(w.z, w.x) * 180.0 / PI + 90.0;
                highp float a1 = angles.x;
                highp float b1 = angles.y;
                highp float a2 = angles.z;
                highp float b2 = angles.w;
                if (a1 < y && y < b1)
                    return (maxvalue - minvalue) * (1.0 - abs(a1 - y) / abs(a1 - b1)) + minvalue;
                if (a2 < y && y < b2)
                    return (maxvalue - minvalue) * (1.0 - abs(b2 - y) / abs(b2 - a2)) + minvalue;
                if (b1 < y && y < a2)
                    return minvalue;
                return 1.0;
            }

            highp float seamBlend(highp float mid, highp float width, highp float yaw) {
                return 1.0 - smoothstep(mid - width / 2.0, mid + width / 2.0, yaw);
            }

            void main() {
                highp float u = qt_TexCoord0.x;
                highp float v = qt_TexCoord0.y;
                highp vec2 pfish1 = fisheyecoords(u, v, cameraDirection1, cameraConvergence1);
                highp vec2 pfish2 = fisheyecoords(u, v, cameraDirection2, cameraConvergence2);
                highp vec2 pfish3 = fisheyecoords(u, v, cameraDirection3, cameraConvergence3);
                highp vec2 pfish4 = fisheyecoords(u, v, cameraDirection4, cameraConvergence4);

                // Cameras 1 and 4 take the convergence estimated for their own picture point;
                // their own factors only feed the estimate.
                highp float fovRadians = toRadians(fov);
                highp float convergence1 = estimateBackseamConvergence(
                    pfish1, fovRadians, 1.0, backseamConvergence, vec4(-90.0, -60.0, 90.0, 90.0));
                highp float convergence4 = estimateBackseamConvergence(
                    pfish4, fovRadians, 1.0, backseamConvergence, vec4(-90.0, -90.0, 60.0, 90.0));
                pfish1 = fisheyecoords(u, v, cameraDirection1, convergence1);
                pfish4 = fisheyecoords(u, v, cameraDirection4, convergence4);

                lowp vec4 c1 = vec4(texture2D(camera1, pfish1).rgb, 1.0);
                lowp vec4 c2 = vec4(texture2D(camera2, pfish2).rgb, 1.0);
                lowp vec4 c3 = vec4(texture2D(camera3, pfish3).rgb, 1.0);
                lowp vec4 c4 = vec4(texture2D(camera4, pfish4).rgb, 1.0);

                highp float yaw = 360.0 * u - 180.0;
                highp float bw = backseamwidth;
                highp float blend1 = seamBlend(seam1midpoint, seam1width, yaw);
                highp float blend2 = seamBlend(seam2midpoint, seam2width, yaw);
                highp float blend3 = seamBlend(seam3midpoint, seam3width, yaw);

                // Each seam cross-fades its two cameras; between two seams the nearer one rules
                // (the later one at the exact middle). The back seam fades camera 4 into camera 1
                // over the first bw / 2 degrees and camera 1 into camera 4 over the last.
                lowp vec4 colour;
                if (yaw < -180.0 + bw / 2.0) {
                    colour = crossBlend(c4, c1, 0.5 - 0.5 * smoothstep(-180.0, -180.0 + bw / 2.0, yaw));
                } else if (yaw < seam1midpoint) {
                    colour = crossBlend(c1, c2, blend1);
                } else if (yaw < seam2midpoint) {
                    if (abs(yaw - seam1midpoint) < abs(yaw - seam2midpoint))
                        colour = crossBlend(c1, c2, blend1);
                    else
                        colour = crossBlend(c2, c3, blend2);
                } else if (yaw < seam3midpoint) {
                    if (abs(yaw - seam2midpoint) < abs(yaw - seam3midpoint))
                        colour = crossBlend(c2, c3, blend2);
                    else
                        colour = crossBlend(c3, c4, blend3);
                } else if (yaw > 180.0 - bw / 2.0) {
                    colour = crossBlend(c1, c4, 0.5 * smoothstep(180.0 - bw / 2.0, 180.0, yaw));
                } else {
                    colour = crossBlend(c3, c4, blend3);
                }
                gl_FragColor = colour * qt_Opacity;
            }"
    }
}
