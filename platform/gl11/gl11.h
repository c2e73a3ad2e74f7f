// OpenGL 1.1 and GLU as far as Ambrel draws with them, for platforms that
// have only OpenGL ES 3 (WebGL 2 in a browser): our own subset, drawing
// through ES 3 shaders (gl11.cpp).
//
// The program's sources keep calling glBegin, glCallLists, gluPerspective
// and the rest: platform/gl.h includes this header instead of <GL/gl.h>
// when AMBREL_GL11 is defined, and each name is mapped to the subset's own
// function (gl11Begin, ...), so that the ES functions of the same name
// (glClear, glViewport, ...) stay what the platform means by them.
//
// The constants carry the values OpenGL 1.1 gives them; a constant that
// OpenGL ES also has is the same value there, so it is defined only once.
#pragma once

#include <cstdint>

typedef unsigned int GLenum;
typedef unsigned char GLboolean;
typedef unsigned int GLbitfield;
typedef signed char GLbyte;
typedef short GLshort;
typedef int GLint;
typedef int GLsizei;
typedef unsigned char GLubyte;
typedef unsigned short GLushort;
typedef unsigned int GLuint;
typedef float GLfloat;
typedef float GLclampf;
typedef double GLdouble;
typedef double GLclampd;
typedef void GLvoid;

// A constant of both APIs comes from the ES header where the subset itself
// is compiled; elsewhere from here.
#ifndef GL_NO_ERROR
#define GL_FALSE 0
#define GL_TRUE 1
#define GL_NO_ERROR 0
#define GL_INVALID_ENUM 0x0500
#define GL_INVALID_VALUE 0x0501
#define GL_INVALID_OPERATION 0x0502
#define GL_OUT_OF_MEMORY 0x0505
#define GL_LINES 0x0001
#define GL_LINE_LOOP 0x0002
#define GL_LINE_STRIP 0x0003
#define GL_TRIANGLES 0x0004
#define GL_TRIANGLE_STRIP 0x0005
#define GL_TRIANGLE_FAN 0x0006
#define GL_NEVER 0x0200
#define GL_LESS 0x0201
#define GL_EQUAL 0x0202
#define GL_LEQUAL 0x0203
#define GL_GREATER 0x0204
#define GL_NOTEQUAL 0x0205
#define GL_GEQUAL 0x0206
#define GL_ALWAYS 0x0207
#define GL_DEPTH_BUFFER_BIT 0x00000100
#define GL_COLOR_BUFFER_BIT 0x00004000
#define GL_DEPTH_TEST 0x0B71
#define GL_DEPTH_FUNC 0x0B74
#define GL_VIEWPORT 0x0BA2
#define GL_UNPACK_ALIGNMENT 0x0CF5
#define GL_DONT_CARE 0x1100
#define GL_FASTEST 0x1101
#define GL_NICEST 0x1102
#define GL_BYTE 0x1400
#define GL_UNSIGNED_BYTE 0x1401
#define GL_SHORT 0x1402
#define GL_UNSIGNED_SHORT 0x1403
#define GL_INT 0x1404
#define GL_UNSIGNED_INT 0x1405
#define GL_FRONT 0x0404
#define GL_BACK 0x0405
#define GL_FRONT_AND_BACK 0x0408
#endif

// OpenGL 1.1 only.
#define GL_QUADS 0x0007
#define GL_QUAD_STRIP 0x0008
#define GL_POLYGON 0x0009
#define GL_STACK_OVERFLOW 0x0503
#define GL_STACK_UNDERFLOW 0x0504
#define GL_CURRENT_BIT 0x00000001
#define GL_LIGHTING_BIT 0x00000040
#define GL_HINT_BIT 0x00008000
#define GL_VIEWPORT_BIT 0x00000800
#define GL_TRANSFORM_BIT 0x00001000
#define GL_ENABLE_BIT 0x00002000
#define GL_LIST_BIT 0x00020000
#define GL_ALL_ATTRIB_BITS 0x000FFFFF
#define GL_COMPILE 0x1300
#define GL_COMPILE_AND_EXECUTE 0x1301
#define GL_MODELVIEW 0x1700
#define GL_PROJECTION 0x1701
#define GL_FLAT 0x1D00
#define GL_SMOOTH 0x1D01
#define GL_CURRENT_COLOR 0x0B00
#define GL_CURRENT_RASTER_COLOR 0x0B04
#define GL_CURRENT_RASTER_POSITION 0x0B07
#define GL_CURRENT_RASTER_POSITION_VALID 0x0B08
#define GL_LIST_BASE 0x0B32
#define GL_LIST_INDEX 0x0B33
#define GL_LIST_MODE 0x0B30
#define GL_MAX_LIST_NESTING 0x0B31
#define GL_SHADE_MODEL 0x0B54
#define GL_MATRIX_MODE 0x0BA0
#define GL_MODELVIEW_STACK_DEPTH 0x0BA3
#define GL_PROJECTION_STACK_DEPTH 0x0BA4
#define GL_MODELVIEW_MATRIX 0x0BA6
#define GL_PROJECTION_MATRIX 0x0BA7
#define GL_ATTRIB_STACK_DEPTH 0x0BB0
#define GL_PERSPECTIVE_CORRECTION_HINT 0x0C50
#define GL_MAX_ATTRIB_STACK_DEPTH 0x0D35
#define GL_MAX_MODELVIEW_STACK_DEPTH 0x0D36
#define GL_MAX_PROJECTION_STACK_DEPTH 0x0D38
#define GL_LIGHTING 0x0B50
#define GL_LIGHT_MODEL_TWO_SIDE 0x0B52
#define GL_LIGHT_MODEL_AMBIENT 0x0B53
#define GL_AMBIENT 0x1200
#define GL_DIFFUSE 0x1201
#define GL_SPECULAR 0x1202
#define GL_EMISSION 0x1600
#define GL_AMBIENT_AND_DIFFUSE 0x1602

// --- The calls ----------------------------------------------------------------

void gl11Begin(GLenum mode);
void gl11End();
void gl11Vertex3f(GLfloat x, GLfloat y, GLfloat z);
void gl11Color3f(GLfloat red, GLfloat green, GLfloat blue);
void gl11MatrixMode(GLenum mode);
void gl11LoadIdentity();
void gl11PushMatrix();
void gl11PopMatrix();
void gl11Translatef(GLfloat x, GLfloat y, GLfloat z);
void gl11Rotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z);
void gl11MultMatrixd(const GLdouble* m);
void gl11Viewport(GLint x, GLint y, GLsizei width, GLsizei height);
void gl11Clear(GLbitfield mask);
void gl11ClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha);
void gl11ClearDepth(GLclampd depth);
void gl11Enable(GLenum cap);
void gl11Disable(GLenum cap);
void gl11DepthFunc(GLenum func);
void gl11ShadeModel(GLenum mode);
void gl11Hint(GLenum target, GLenum mode);
void gl11RasterPos2f(GLfloat x, GLfloat y);
void gl11PixelStorei(GLenum pname, GLint param);
void gl11Bitmap(GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove, GLfloat ymove,
                const GLubyte* bitmap);
GLuint gl11GenLists(GLsizei range);
void gl11NewList(GLuint list, GLenum mode);
void gl11EndList();
void gl11CallList(GLuint list);
void gl11CallLists(GLsizei n, GLenum type, const GLvoid* lists);
void gl11ListBase(GLuint base);
void gl11DeleteLists(GLuint list, GLsizei range);
GLboolean gl11IsList(GLuint list);
void gl11PushAttrib(GLbitfield mask);
void gl11PopAttrib();
void gl11GetIntegerv(GLenum pname, GLint* params);
void gl11GetFloatv(GLenum pname, GLfloat* params);
GLenum gl11GetError();
// Lighting as far as every light is off (GL_LIGHT0 and the others are not
// offered): with GL_LIGHTING enabled a vertex takes its material's
// emission plus the light model's ambient times the material's ambient
// (alpha: the diffuse alpha), as OpenGL 1.1 gives it with no light on; a
// polygon shows its front material from the front, and with
// GL_LIGHT_MODEL_TWO_SIDE its back material from the back (the fragment
// shader chooses by gl_FrontFacing). Lines and bitmaps take the front.
void gl11Materialfv(GLenum face, GLenum pname, const GLfloat* params);
void gl11LightModelfv(GLenum pname, const GLfloat* params);
void gl11LightModeli(GLenum pname, GLint param);
void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar);

#ifndef AMBREL_GL11_IMPLEMENTATION
#define glBegin gl11Begin
#define glEnd gl11End
#define glVertex3f gl11Vertex3f
#define glColor3f gl11Color3f
#define glMatrixMode gl11MatrixMode
#define glLoadIdentity gl11LoadIdentity
#define glPushMatrix gl11PushMatrix
#define glPopMatrix gl11PopMatrix
#define glTranslatef gl11Translatef
#define glRotatef gl11Rotatef
#define glMultMatrixd gl11MultMatrixd
#define glViewport gl11Viewport
#define glClear gl11Clear
#define glClearColor gl11ClearColor
#define glClearDepth gl11ClearDepth
#define glEnable gl11Enable
#define glDisable gl11Disable
#define glDepthFunc gl11DepthFunc
#define glShadeModel gl11ShadeModel
#define glHint gl11Hint
#define glRasterPos2f gl11RasterPos2f
#define glPixelStorei gl11PixelStorei
#define glBitmap gl11Bitmap
#define glGenLists gl11GenLists
#define glNewList gl11NewList
#define glEndList gl11EndList
#define glCallList gl11CallList
#define glCallLists gl11CallLists
#define glListBase gl11ListBase
#define glDeleteLists gl11DeleteLists
#define glIsList gl11IsList
#define glPushAttrib gl11PushAttrib
#define glPopAttrib gl11PopAttrib
#define glGetIntegerv gl11GetIntegerv
#define glGetFloatv gl11GetFloatv
#define glGetError gl11GetError
#define glMaterialfv gl11Materialfv
#define glLightModelfv gl11LightModelfv
#define glLightModeli gl11LightModeli
#endif

// --- For the platform layer ---------------------------------------------------

// The subset's state of one GL context (matrices, lists, the raster
// position, the glyph texture): made with the platform's ES context, made
// current with it, deleted with it.
struct Gl11Context;
Gl11Context* gl11CreateContext();
// null: none current. The ES context behind it must be current too; the
// first time, its drawable's size is the viewport and its ES objects
// (shaders, buffers, the glyph texture) are made. False when they cannot
// be: a shader that does not compile or link is said once, with the
// driver's log, through platformError (and gl11Failure), and the context
// draws nothing.
bool gl11MakeCurrent(Gl11Context* context, int width, int height);
// Draws what the current context queued, into the ES context's framebuffer
// as it is bound: before the platform presents or reads the pixels, makes
// another context current, or changes the framebuffer.
void gl11Flush();
// Its ES objects (shaders, buffers, the glyph texture) went with its ES
// context, or are deleted here when that is still current.
void gl11DeleteContext(Gl11Context* context, bool esContextCurrent);
// The drawable's depth buffer has more bits than the pixel format asked
// for: the depth of every fragment is rounded to `bits` bits (below 24)
// before it is tested and stored, so that of two primitives the depth
// test chooses as such a buffer would. Before the context's first draw.
void gl11RoundDepth(Gl11Context* context, int bits);
// Lines are drawn as the triangles that cover their pixels, so that they
// share one draw with the triangles around them: for an ES renderer where
// each change between lines and triangles costs much (a browser's
// software renderer). Their pixels are OpenGL's diamond-exit rule's, but
// where a line passes a pixel's edge or corner within a rounding error a
// rasterizer's own lines may take the pixel beside it.
void gl11DrawLinesAsTriangles(Gl11Context* context);
// The ES context was lost and is back (WebGL's context loss): the ES
// objects are made again on the next draw, the lists and state are kept.
void gl11RestoreObjects(Gl11Context* context);
// Why the ES shaders of the last context whose objects were made could
// not be built (the line platformError gave), or null.
const char* gl11Failure();
// For the tests: the sources of the ES shaders of the contexts whose
// objects are made from now on; null for the subset's own.
void gl11UseShaderSources(const char* vertexSource, const char* fragmentSource);
