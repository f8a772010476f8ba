// The spring and damper settings of one wheel's suspension: a plain record
// whose constructor sets the defaults, described to scripts as the class
// "SuspensionConfig" (reached through a wheel's "suspension" key). Lengths in
// metres, forces in newtons.
#pragma once

class Class;

struct SuspensionConfig {
  static Class* describe();
  virtual ~SuspensionConfig() = default;
  virtual Class* getClass() { return describe(); }

  // Shared by all suspensions (script statics): the rise of the ground under
  // a wheel, in one step, that counts as a kerb strike, and the share of the
  // compression damping left for it.
  static float curbHeight;
  static float curbFactor;

  float l0 = 0.8f;                     // rest length: no spring force here
  float lmin = 0.1f;                   // shortest length of the travel
  float lmax = 2.0f;                   // longest length (full droop)
  float lprog = 0.5f;                  // progressive spring and damping below this length
  float lfreeplay = 0.1f;              // how far the length may go below lmin
  float k = 30000.0f;                  // spring rate
  float kmax = 60000.0f;               // spring rate at lmin
  float cRebound = 6000.0f;            // damping while the length grows
  float cCompression = 6000.0f;        // damping while the length shrinks
  float cCompressionMax = 12000.0f;    // compression damping at lmin
  float dampingOverrideFactor = 0.95f; // stored only
  float linkageOffset = -0.1f;         // body height at which the tyre forces apply
  float maxNormalForce = 10000.0f;     // upper bound of the tyre load
  float maxStoppingForce = 100000.0f;  // upper bound of the upward push while compressing
};
