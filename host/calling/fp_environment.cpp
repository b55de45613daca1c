/*
 * Moves MXCSR and the x87 control word through memory; volatile keeps the compiler from reusing an
 * earlier read.
 */
#include "host/calling/fp_environment.h"

FpEnvironment readFpEnvironment() {
  FpEnvironment e;
  asm volatile("stmxcsr %0" : "=m"(e.mxcsr));
  asm volatile("fnstcw %0" : "=m"(e.x87Control));
  return e;
}

void setFpEnvironment(const FpEnvironment& environment) {
  asm volatile("ldmxcsr %0" : : "m"(environment.mxcsr));
  asm volatile("fldcw %0" : : "m"(environment.x87Control));
}
